// Dialogs on screen, in the real program: a real click (bench/xframes) to the first frame that
// shows the dialog (its mask changes the window's main colour) and to the first frame after which
// the screen stays as it ends (its open animation over), for the first opening of a start and for
// a later one: the new category dialog (library) and the package details (store,
// through the carried stand-in winget with a generated catalogue). The database failure dialog,
// shown at start, is timed by bench/startup.sh.
//
//   bench/dialogs.sh                 (starts its own X server; build the program first)
//
// ROUNDS starts (default 3). Target: every dialog on screen within 300 ms of the click, first
// opening included (the frame that shows it; the figure to the settled screen adds the widget
// library's 300 ms open animation).
import { waitFor } from "../tests/e2e/webdriver.mjs";
import { withCatalogue } from "./catalogue.mjs";
import { screenPoint, watchFrames } from "./frames.mjs";
import { loadAverage, median, startProgram } from "./program.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const FIRST_AFTER_MS = Number(process.env.FIRST_AFTER_MS ?? 0);
const QUERY = "benchpack";
const CATALOGUE = Array.from({ length: 12 }, (_, i) => {
  const n = String(i).padStart(2, "0");
  return {
    publisher: "Benchpack",
    tool: `Tool${n}`,
    name: `Benchpack Tool ${n}`,
    version: `1.${i}.0`,
    description: `Generated package ${n}.`,
  };
});
const DETAILS = "#flexTable .tableRowClass .operate-button:nth-of-type(2)";

// Opens a dialog twice (closed with Escape between): [first, later] as xframes answers them.
async function twice(screen, point) {
  const first = await screen.click(point);
  await screen.key("Escape");
  const later = await screen.click(point);
  await screen.key("Escape");
  return [first, later];
}

async function round(catalogue) {
  const s = await startProgram({
    extraEnv: { HALVORN_WINGET_CATALOGUE: catalogue },
  });
  const screen = await watchFrames();
  try {
    await screen.act("mark");
    // The first opening is clicked as soon as the start has settled (the user who clicks in the
    // first second); FIRST_AFTER_MS waits that much longer.
    await new Promise((resolve) => setTimeout(resolve, FIRST_AFTER_MS));
    const category = await twice(
      screen,
      await screenPoint(s, ".library-add-category"),
    );

    await screen.click(await screenPoint(s, "[data-tab=appstore]"));
    await s.type(".appstore .search-box input", QUERY);
    await screen.key("Return");
    await waitFor(
      () => s.run(`return !!document.querySelector(a[0])`, DETAILS),
      { what: "the search results" },
    );
    // The store's columns are wider than the window: the row's buttons are reached by scrolling
    // the table sideways, as a user does.
    await s.run(
      `document.querySelector(a[0]).scrollIntoView({ block: "nearest", inline: "nearest" })`,
      DETAILS,
    );
    await screen.act("mark");
    const details = await twice(screen, await screenPoint(s, DETAILS));
    return { category, details };
  } finally {
    screen.close();
    await s.stop();
  }
}

await withCatalogue(CATALOGUE, async (catalogue) => {
  const runs = [];
  for (let i = 0; i < ROUNDS; i++) {
    const r = await round(catalogue);
    runs.push(r);
    const line = (name) =>
      r[name]
        .map((o) => `${o.shown?.toFixed(0)}/${o.settled.toFixed(0)}`)
        .join(" then ");
    console.error(
      `round ${i + 1}: new category ${line("category")} ms; details ${line("details")} ms (shown / settled)`,
    );
  }
  const pick = (name, which, key) =>
    median(runs.map((r) => r[name][which][key]));
  console.log(
    `dialogs, click to the frame that shows it / to the settled screen, medians of ${ROUNDS} starts, load average ${loadAverage()}`,
  );
  let met = true;
  for (const [name, label] of [
    ["category", "new category"],
    ["details", "package details"],
  ]) {
    for (const [which, when] of [
      [0, "first opening"],
      [1, "later opening"],
    ]) {
      const shown = pick(name, which, "shown");
      met &&= shown <= 300;
      console.log(
        `  ${(label + ", " + when).padEnd(32)} ${shown.toFixed(0).padStart(5)} ms / ${pick(name, which, "settled").toFixed(0).padStart(5)} ms   (target: shown <= 300)`,
      );
    }
  }
  console.log(met ? "target met" : "TARGET MISSED");
});
