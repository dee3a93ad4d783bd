#!/usr/bin/env bash
# The web page audited by Lighthouse (pinned in tests/web/package.json) in
# the system's Chromium, with its mobile and desktop settings, the built site
# served by scripts/web-serve.sh. Prints one table row a score: the median of
# RUNS audits each, with the smallest and largest.
#   bash bench/lighthouse.sh SITE [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
site=$1
runs=${2:-3}
[ -x tests/web/node_modules/.bin/lighthouse ] || (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >&2)

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

bash scripts/web-serve.sh 0 "$site" > "$work/serve" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  grep -q 'http://127.0.0.1:' "$work/serve" && break
  sleep 0.1
done
url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$work/serve")

export CHROME_PATH=${CHROMIUM:-/usr/bin/chromium}
for form in mobile desktop; do
  preset=()
  [ "$form" = desktop ] && preset=(--preset=desktop)
  for r in $(seq "$runs"); do
    # Now and then Lighthouse loses its own trace of the load (NO_NAVSTART);
    # that audit is taken again.
    for attempt in 1 2 3; do
      tests/web/node_modules/.bin/lighthouse "$url" "${preset[@]}" --quiet --output=json \
        --output-path="$work/$form-$r.json" --chrome-flags="--headless=new --no-sandbox" >&2 && break
      [ "$attempt" -lt 3 ] || { echo "Lighthouse failed three times" >&2; exit 1; }
    done
  done
done

# Median, smallest and largest of each category's score, per form factor.
node - "$work" "$runs" <<'JS'
const [dir, runs] = process.argv.slice(2);
const { readFileSync } = require('node:fs');
const goals = { performance: '>= 98', accessibility: '100', 'best-practices': '100', seo: '100' };
for (const form of ['mobile', 'desktop']) {
  const reports = [];
  for (let r = 1; r <= Number(runs); r++)
    reports.push(JSON.parse(readFileSync(`${dir}/${form}-${r}.json`, 'utf8')));
  for (const [id, goal] of Object.entries(goals)) {
    const s = reports.map(x => Math.round(x.categories[id].score * 100)).sort((a, b) => a - b);
    const mid = s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
    const title = reports[0].categories[id].title;
    console.log(`| Lighthouse ${title}, ${form} (web page) | ${goal} | ${mid} | ${s[0]} – ${s.at(-1)} |`);
  }
}
JS
