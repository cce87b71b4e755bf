// The library page with 10, 100, 1,000 and 5,000 programs in its category, in the real program:
// switching to the library tab and the web process's memory. The switch is timed twice: on
// screen (bench/xframes: a real click on the tab to the first frame after which the screen stays
// as it ends, the cards drawn with their icons) and, as before, inside the page (the click's event
// to the animation frame after the cards' count settled, icons not waited for).
//
//   bench/library_scale.sh           (starts its own X server; build the program first)
//
// Each size gets its own user and start; the sizes are taken in turn, in alternating order, for
// ROUNDS rounds, and every start switches SWITCHES times (store tab, then library tab). The
// anchor is the 10-item figure of the same run. Targets: the switch at 5,000 items at most
// 1.5 times the 10-item switch on screen; the web process at 5,000 items at most 100 MB above 10
// items.
import { watchFrames, screenPoint } from "./frames.mjs";
import {
  loadAverage,
  median,
  startFilled,
  switchTab,
  uiProcess,
  webProcess,
} from "./program.mjs";

const SIZES = (process.env.SIZES ?? "10,100,1000,5000").split(",").map(Number);
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const SWITCHES = Number(process.env.SWITCHES ?? 5);

async function measure(items) {
  const s = await startFilled({ items });
  try {
    // The library is the page shown at start; let its first load settle.
    await switchTab(s, "library", ".library-card");
    const started = webProcess(s);
    const times = [];
    for (let i = 0; i < SWITCHES; i++) {
      await switchTab(s, "appstore", ".appstore");
      times.push((await switchTab(s, "library", ".library-card")).ms);
    }
    const screen = await watchFrames();
    const onScreen = [];
    try {
      const store = await screenPoint(s, "[data-tab=appstore]");
      const library = await screenPoint(s, "[data-tab=library]");
      for (let i = 0; i < SWITCHES; i++) {
        await screen.click(store);
        onScreen.push((await screen.click(library)).settled);
      }
    } finally {
      screen.close();
    }
    const web = webProcess(s);
    const ui = uiProcess(s);
    return {
      screen: median(onScreen),
      switch: median(times),
      startRss: started.rss,
      rss: web.rss,
      peak: web.peak,
      uiPeak: ui?.peak ?? 0,
    };
  } finally {
    await s.stop();
  }
}

const results = new Map(SIZES.map((n) => [n, []]));
for (let round = 0; round < ROUNDS; round++) {
  const order = round % 2 ? [...SIZES].reverse() : SIZES;
  for (const n of order) {
    const r = await measure(n);
    results.get(n).push(r);
    console.error(
      `round ${round + 1}, ${n} items: on screen ${r.screen.toFixed(0)} ms, in the page ${r.switch.toFixed(0)} ms, web RSS ${r.rss.toFixed(0)} MB (peak ${r.peak.toFixed(0)})`,
    );
  }
}

const pick = (n, key) => median(results.get(n).map((r) => r[key]));
const base = SIZES[0];
const fmt = (v, unit) => (v.toFixed(0) + " " + unit).padStart(9);
console.log(
  `library tab, medians of ${ROUNDS} starts x ${SWITCHES} switches, load average ${loadAverage()}`,
);
console.log(
  "   items   on screen  ratio    in page  ratio   web RSS after start / after switches / peak   UI peak",
);
for (const n of SIZES) {
  console.log(
    `${String(n).padStart(8)} ${fmt(pick(n, "screen"), "ms")} ${(pick(n, "screen") / pick(base, "screen")).toFixed(2).padStart(6)}x` +
      ` ${fmt(pick(n, "switch"), "ms")} ${(pick(n, "switch") / pick(base, "switch")).toFixed(2).padStart(6)}x` +
      `   ${fmt(pick(n, "startRss"), "MB")} ${fmt(pick(n, "rss"), "MB")} ${fmt(pick(n, "peak"), "MB")}        ${fmt(pick(n, "uiPeak"), "MB")}`,
  );
}
const top = SIZES[SIZES.length - 1];
const ratio = pick(top, "screen") / pick(base, "screen");
// The target is on the web process after start; what the switches add is shown beside it.
const grown = pick(top, "startRss") - pick(base, "startRss");
const grownAfter = pick(top, "rss") - pick(base, "rss");
console.log(
  `switch at ${top} items, on screen with icons: ${ratio.toFixed(2)} x the ${base}-item switch (target <= 1.5)`,
);
console.log(
  `web process at ${top} items after start: ${grown.toFixed(0)} MB above ${base} items (target <= 100); after the switches: ${grownAfter.toFixed(0)} MB above`,
);
console.log(ratio <= 1.5 && grown <= 100 ? "targets met" : "TARGET MISSED");
