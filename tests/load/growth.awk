# Memory growth of each server process over a load run, from samples
# "TIME PID RSS_KB": the mean of the last tenth of the run against the mean
# of the first. Prints a line per process ("NAME PID: +N KB (A -> B)") and
# exits 1 when one grew by more than `allow` KB; "no samples" when none fell
# inside the run.
#
#   awk -v start=T0 -v end=T1 -v allow=KB -v name=worker -f growth.awk SAMPLES
{ t = $1; pid = $2; rss = $3
  if (t < start || t > end) next
  tenth = (end - start) / 10
  if (t <= start + tenth) { a[pid] += rss; na[pid]++ }
  if (t >= end - tenth) { b[pid] += rss; nb[pid]++ } }
END { for (p in a) { if (!nb[p]) continue
        g = b[p] / nb[p] - a[p] / na[p]
        printf "%s %s: %+.0f KB (%.0f -> %.0f)\n", name, p, g, a[p] / na[p], b[p] / nb[p]
        if (g > allow) bad = 1 }
      if (!length(a)) print "no samples"
      exit bad }
