// The download page with a long queue, in the real program: switching to the download tab with
// 500 paused entries (click to painted rows) against the same with 10 entries, and writing the
// queue's order after the last entry is started (it moves to the head of the queue, so every
// entry gets a new position), seen in the database file, against one single-row write through
// the same bridge.
//
//   bench/download_queue.sh          (starts its own X server; build the program first)
//
// ROUNDS starts of each size, taken in turn; SWITCHES tab switches per start. The switch is timed
// on screen (bench/xframes: a real click on the tab to the first frame after which the screen
// stays as it ends), for the first visit of a start and a later one, and inside the page as before
// (the click's event to the frame after the rows' count settled).
// Targets: the page with 500 entries on screen within 150 ms, first visit included; the order
// written within 100 ms.
import { spawnSync } from "node:child_process";
import path from "node:path";
import { screenPoint, watchFrames } from "./frames.mjs";
import {
  loadAverage,
  median,
  startFilled,
  switchTab,
  uiProcess,
  webProcess,
} from "./program.mjs";

const ENTRIES = Number(process.env.ENTRIES ?? 500);
const ANCHOR_ENTRIES = 10;
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const SWITCHES = Number(process.env.SWITCHES ?? 5);
const FIRST_AFTER_MS = Number(process.env.FIRST_AFTER_MS ?? 0);

// Runs in the page: checks the stored order and starts the last entry; answers the moment of the
// click on the wall clock. The program's database is then watched from outside (the page itself
// is busy redrawing the reordered list meanwhile, so it would see the write late).
const START_LAST = `
  const [entries] = a
  const ipc = window.__ipc
  const db = await ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
  const name = (i) => 'Bench.Download' + String(i).padStart(5, '0')
  const rows = await ipc.invoke('plugin:sql|select', { db, query: 'SELECT sort_order FROM download_info WHERE id = ?', values: [name(entries - 2)] })
  if (rows[0]?.sort_order !== entries - 2) throw new Error('the queue is not in its stored order')
  // Only the rows in view are drawn: the last one is scrolled to first, as a user would.
  const page = document.querySelector('.download-page')
  page.scrollTop = page.scrollHeight
  const selector = '.queue-item[data-id="' + name(entries - 1) + '"] .start-button'
  for (let i = 0; i < 300 && !document.querySelector(selector); i++) await new Promise((r) => requestAnimationFrame(r))
  await new Promise((r) => requestAnimationFrame(r))
  const button = document.querySelector(selector)
  const at = performance.timeOrigin + performance.now()
  button.click()
  return at`;

// The time from the click until the entry that was second to last holds its new position (the
// last of the order's writes) in the database file, and until the page answers again.
async function orderWritten(s, entries) {
  const file = path.join(s.user.env.XDG_DATA_HOME, "HALVORN.KAV", "store.db");
  const id = "Bench.Download" + String(entries - 2).padStart(5, "0");
  const clicked = await s.run(START_LAST, entries);
  for (;;) {
    const r = spawnSync(
      "sqlite3",
      [
        "-readonly",
        file,
        `SELECT sort_order FROM download_info WHERE id = '${id}'`,
      ],
      { encoding: "utf8" },
    );
    const now = performance.timeOrigin + performance.now();
    if (r.stdout.trim() === String(entries - 1)) {
      const answered = await s.run(
        "return performance.timeOrigin + performance.now()",
      );
      return { order: now - clicked, settled: answered - clicked };
    }
    if (now - clicked > 120000) throw new Error("the order was not written");
  }
}

// Runs in the page: one single-row write through the bridge, the anchor of the order's write.
const ONE_WRITE = `
  const ipc = window.__ipc
  const db = await ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
  const times = []
  for (let i = 0; i < 20; i++) {
    const start = performance.now()
    await ipc.invoke('plugin:sql|execute', { db, query: "UPDATE settings SET value = value WHERE key = 'theme'", values: [] })
    times.push(performance.now() - start)
  }
  times.sort((x, y) => x - y)
  return times[10]`;

async function measure(downloads, withOrder) {
  const s = await startFilled({ downloads });
  try {
    const screen = await watchFrames();
    const onScreen = {};
    try {
      // Let the start settle first: the window has just been shown.
      await screen.act("mark");
      // Clicked as soon as the start has settled; FIRST_AFTER_MS waits that much longer.
      await new Promise((r) => setTimeout(r, FIRST_AFTER_MS));
      const download = await screenPoint(s, "[data-tab=download]");
      const library = await screenPoint(s, "[data-tab=library]");
      onScreen.first = (await screen.click(download)).settled;
      await screen.click(library);
      onScreen.later = (await screen.click(download)).settled;
      await screen.click(library);
    } finally {
      screen.close();
    }
    const times = [];
    for (let i = 0; i < SWITCHES; i++) {
      times.push((await switchTab(s, "download", ".queue-item")).ms);
      await switchTab(s, "library", ".library-page");
    }
    const result = {
      ...onScreen,
      shown: median(times),
      web: webProcess(s).peak,
      ui: uiProcess(s)?.peak ?? 0,
    };
    if (withOrder) {
      await switchTab(s, "download", ".queue-item");
      result.write = await s.run(ONE_WRITE);
      Object.assign(result, await orderWritten(s, downloads));
    }
    return result;
  } finally {
    await s.stop();
  }
}

const big = [];
const small = [];
for (let round = 0; round < ROUNDS; round++) {
  const pair =
    round % 2
      ? [
          [small, ANCHOR_ENTRIES, false],
          [big, ENTRIES, true],
        ]
      : [
          [big, ENTRIES, true],
          [small, ANCHOR_ENTRIES, false],
        ];
  for (const [list, n, withOrder] of pair) {
    const r = await measure(n, withOrder);
    list.push(r);
    console.error(
      `round ${round + 1}, ${n} entries: on screen ${r.first.toFixed(0)} ms first, ${r.later.toFixed(0)} ms later; in the page ${r.shown.toFixed(0)} ms` +
        (withOrder ? `, order written ${r.order.toFixed(0)} ms` : ""),
    );
  }
}

const pick = (list, key) => median(list.map((r) => r[key]));
const shown = pick(big, "shown");
const first = pick(big, "first");
const order = pick(big, "order");
console.log(
  `download page, medians of ${ROUNDS} starts x ${SWITCHES} switches, load average ${loadAverage()}`,
);
console.log(
  `  on screen, first visit, ${ENTRIES}     ${first.toFixed(0).padStart(6)} ms   (target <= 150)   ${ANCHOR_ENTRIES} entries: ${pick(small, "first").toFixed(0)} ms   (clicked ${FIRST_AFTER_MS} ms after the start settled)`,
);
console.log(
  `  on screen, later visit, ${ENTRIES}     ${pick(big, "later").toFixed(0).padStart(6)} ms   (target <= 150)   ${ANCHOR_ENTRIES} entries: ${pick(small, "later").toFixed(0)} ms`,
);
console.log(
  `  in the page, ${ENTRIES} entries        ${shown.toFixed(0).padStart(6)} ms   (the event-based figure)`,
);
console.log(
  `  in the page, ${ANCHOR_ENTRIES} entries (anchor) ${pick(small, "shown").toFixed(0).padStart(6)} ms   ratio ${(shown / pick(small, "shown")).toFixed(2)}`,
);
console.log(
  `  queue order of ${ENTRIES} written      ${order.toFixed(0).padStart(6)} ms   (target <= 100)`,
);
console.log(
  `  page answering again after it   ${pick(big, "settled").toFixed(0).padStart(6)} ms   (redrawing the reordered list)`,
);
console.log(
  `  one row written (anchor)       ${pick(big, "write").toFixed(1).padStart(6)} ms   ratio ${(order / pick(big, "write")).toFixed(0)}`,
);
console.log(
  `  web process peak RSS           ${pick(big, "web").toFixed(0).padStart(6)} MB   (${pick(small, "web").toFixed(0)} MB with ${ANCHOR_ENTRIES})`,
);
console.log(
  `  UI process peak RSS            ${pick(big, "ui").toFixed(0).padStart(6)} MB   (target <= 200)`,
);
console.log(
  first <= 150 && pick(big, "later") <= 150 && order <= 100
    ? "targets met"
    : "TARGET MISSED",
);
