-- wrk script of the thread suite. Goes round the requests of the file named
-- by MIX (one a line, fields separated by tabs: method, path, form-encoded
-- body or "-", then any "Name: value" headers) and keeps replies in the
-- folder named by SAMPLES, as files INDEX.THREAD.N (the body; the status in
-- INDEX.THREAD.N.status): each index keeps its first replies and a few
-- later ones. Every request carries X-Mix: INDEX, which the server echoes
-- back, so a reply is known by its request on any connection.
local threads = {}
local requests = {}
local dir = os.getenv("SAMPLES")

local function split(line)
  local fields = {}
  for field in (line .. "\t"):gmatch("([^\t]*)\t") do fields[#fields + 1] = field end
  return fields
end

local function load_requests()
  local list = {}
  for line in io.lines(os.getenv("MIX")) do
    if line ~= "" and line:sub(1, 1) ~= "#" then
      local f = split(line)
      local method, path, body = f[1], f[2], f[3]
      local headers = { ["X-Mix"] = tostring(#list) }
      for i = 4, #f do
        local name, value = f[i]:match("^([^:]+):%s*(.*)$")
        if name then headers[name] = value end
      end
      if body == "-" or body == nil then body = nil
      else headers["Content-Type"] = "application/x-www-form-urlencoded" end
      list[#list + 1] = wrk.format(method, path, headers, body)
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
  kept = {}
  seen = {}
  bad = 0
  unknown = 0
  statuses = ""
  n = (id or 0) * 7
end

function request()
  n = n + 1
  return requests[(n % #requests) + 1]
end

local function keep(name, status, body)
  local f = io.open(dir .. "/" .. name, "wb")
  if f then f:write(body) f:close() end
  f = io.open(dir .. "/" .. name .. ".status", "w")
  if f then f:write(tostring(status)) f:close() end
end

function response(status, headers, body)
  if status < 200 or status > 299 then
    bad = bad + 1
    if #statuses < 200 then statuses = statuses .. status .. " " end
  end
  local index = headers["X-Mix"] or headers["x-mix"]
  if not index then unknown = unknown + 1 return end
  local count = (seen[index] or 0) + 1
  seen[index] = count
  -- The first two replies, then one in 25 up to six in all per thread.
  local k = kept[index] or 0
  if k < 6 and (count <= 2 or count % 25 == 0) then
    kept[index] = k + 1
    keep(index .. "." .. id .. "." .. count, status, body)
  end
end

function done(summary, latency, requests_done)
  local total_bad, total_unknown, seen_statuses = 0, 0, ""
  for _, t in ipairs(threads) do
    total_bad = total_bad + t:get("bad")
    total_unknown = total_unknown + t:get("unknown")
    seen_statuses = seen_statuses .. t:get("statuses")
  end
  local e = summary.errors
  io.write(string.format("RESULT requests=%d errors=%d (connect %d read %d write %d timeout %d) non2xx=%d unknown=%d rps=%.1f p50_ms=%.2f p99_ms=%.2f max_ms=%.2f statuses=%s\n",
    summary.requests, e.connect + e.read + e.write + e.timeout, e.connect, e.read, e.write, e.timeout,
    total_bad, total_unknown, summary.requests / (summary.duration / 1e6),
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, latency.max / 1000, seen_statuses))
end
