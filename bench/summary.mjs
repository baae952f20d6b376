// One line of figures for a benchmark's samples in milliseconds: the median
// (the mean of the middle two for an even count), the 90th percentile, the
// least and the most; `digits` and `width` shape each figure, and `count`
// adds how many samples there were.
export function summary(values, { digits = 1, width = 7, count = true } = {}) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const median =
    sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
  const f = (v) => v.toFixed(digits).padStart(width);
  const line = `median ${f(median)} ms   p90 ${f(at(0.9))} ms   min ${f(sorted[0])} ms   max ${f(sorted.at(-1))} ms`;
  return count ? `${line}   (${values.length})` : line;
}
