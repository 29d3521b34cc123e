-- wrk script: each thread goes round a list of requests (the demo's pages
-- doing real work) and counts every reply that is not 2xx.
--   wrk -s mix.lua http://127.0.0.1  (the list comes from the file named in
--   the MIX environment variable: one request per line, "GET path" or
--   "POST path body", the body already form-encoded)
local threads = {}
local requests = {}

local function load_requests()
  local list = {}
  for line in io.lines(os.getenv("MIX")) do
    local method, path, body = line:match("^(%u+) (%S+) ?(.*)$")
    if method then
      local headers = {}
      if method == "POST" then headers["Content-Type"] = "application/x-www-form-urlencoded" end
      list[#list + 1] = wrk.format(method, path, headers, method == "POST" and body or nil)
    end
  end
  return list
end

function setup(thread)
  thread:set("id", #threads)
  threads[#threads + 1] = thread
end

function init(args)
  requests = load_requests()
  bad = 0
  statuses = ""
  n = id or 0
end

function request()
  n = n + 1
  return requests[(n % #requests) + 1]
end

function response(status, headers, body)
  if status < 200 or status > 299 then
    bad = bad + 1
    if #statuses < 200 then statuses = statuses .. status .. " " end
  end
end

function done(summary, latency, requests_done)
  local total_bad = 0
  local seen = ""
  for _, t in ipairs(threads) do
    total_bad = total_bad + t:get("bad")
    seen = seen .. t:get("statuses")
  end
  io.write(string.format("RESULT requests=%d errors=%d non2xx=%d rps=%.1f p50_ms=%.2f p99_ms=%.2f max_ms=%.2f statuses=%s\n",
    summary.requests, summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout,
    total_bad, summary.requests / (summary.duration / 1e6),
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, latency.max / 1000, seen))
end
