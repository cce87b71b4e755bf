// Scrolling the library's 5,000 cards, in the real program, against a static page: the same
// window, the same page element with the same styles and the same cards' markup, but every card
// written into the document once and nothing run while it scrolls.
//
//   bench/library_scroll.sh          (starts its own X server; build the program first)
//
// Each start scrolls the library down with TURNS turns of the wheel, one every EVERY_MS (real
// wheel events through bench/xframes), then, once the screen has settled, replaces the page
// element with its static copy (scrolled back to the top) and scrolls that the same way. Frame
// time: the median time between two frames on the screen while the wheel turns. ROUNDS starts,
// medians. Target: the library's frame time at most 1.2 times the static page's.
import { watchFrames, screenPoint } from "./frames.mjs";
import { loadAverage, median, startFilled, switchTab } from "./program.mjs";

const ITEMS = Number(process.env.ITEMS ?? 5000);
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const TURNS = Number(process.env.TURNS ?? 40);
const EVERY_MS = Number(process.env.EVERY_MS ?? 16);

// Runs in the page: a copy of the library's scrolled element holding every card, the cards
// taken in turn from those drawn now (each with its own icon), the stand-ins for the cards out
// of view taken out; it replaces the live element, so the application's handlers no longer see
// the scroll.
const STATIC_COPY = `
  const [count] = a
  const page = document.querySelector('.library-page')
  const copy = page.cloneNode(true)
  const pane = copy.querySelector('.library-pane[style]') ?? copy.querySelector('.library-pane')
  const drawn = [...page.querySelectorAll('.library-pane .library-card')]
  const holder = pane.querySelector('.library-card').parentElement
  holder.replaceChildren(...Array.from({ length: count }, (_, i) => drawn[i % drawn.length].cloneNode(true)))
  pane.removeAttribute('style')
  page.replaceWith(copy)
  copy.scrollTop = 0
  return document.querySelectorAll('.library-card').length`;

// The gaps between the frames recorded while the wheel turned.
function gaps(r) {
  const times = r.list
    .map((f) => f.ms)
    .filter((ms) => ms <= r.wheeled + EVERY_MS);
  return times.slice(1).map((ms, i) => ms - times[i]);
}

async function round() {
  const s = await startFilled({ items: ITEMS });
  const screen = await watchFrames();
  try {
    await switchTab(s, "library", ".library-card");
    await screen.act("mark");
    const at = await screenPoint(s, ".library-pane .library-card");
    const live = await screen.act(
      `wheel ${Math.round(at.x)} ${Math.round(at.y)} ${TURNS} ${EVERY_MS}`,
    );
    const scrolled = await s.run(
      "return document.querySelector('.library-page').scrollTop",
    );
    const cards = await s.run(STATIC_COPY, ITEMS);
    await screen.act("mark");
    const plain = await screen.act(
      `wheel ${Math.round(at.x)} ${Math.round(at.y)} ${TURNS} ${EVERY_MS}`,
    );
    const plainScrolled = await s.run(
      "return document.querySelector('.library-page').scrollTop",
    );
    return {
      live: {
        frame: median(gaps(live)),
        frames: live.frames,
        settled: live.settled,
        scrolled,
      },
      plain: {
        frame: median(gaps(plain)),
        frames: plain.frames,
        settled: plain.settled,
        scrolled: plainScrolled,
        cards,
      },
    };
  } finally {
    screen.close();
    await s.stop();
  }
}

const runs = [];
for (let i = 0; i < ROUNDS; i++) {
  const r = await round();
  runs.push(r);
  console.error(
    `round ${i + 1}: library ${r.live.frame.toFixed(1)} ms a frame (${r.live.frames} frames, settled ${r.live.settled.toFixed(0)} ms, scrolled ${r.live.scrolled} px); ` +
      `static page ${r.plain.frame.toFixed(1)} ms (${r.plain.frames} frames, settled ${r.plain.settled.toFixed(0)} ms, scrolled ${r.plain.scrolled} px, ${r.plain.cards} cards)`,
  );
}
const pick = (side, key) => median(runs.map((r) => r[side][key]));
const ratio = pick("live", "frame") / pick("plain", "frame");
console.log(
  `scrolling ${ITEMS} cards, ${TURNS} wheel turns ${EVERY_MS} ms apart, medians of ${ROUNDS} starts, load average ${loadAverage()}`,
);
console.log(
  `  library        ${pick("live", "frame").toFixed(1)} ms a frame, settled ${pick("live", "settled").toFixed(0)} ms after the first turn`,
);
console.log(
  `  static page    ${pick("plain", "frame").toFixed(1)} ms a frame, settled ${pick("plain", "settled").toFixed(0)} ms after the first turn   (anchor)`,
);
console.log(`  ratio          ${ratio.toFixed(2)} x (target <= 1.2)`);
console.log(ratio <= 1.2 ? "target met" : "TARGET MISSED");
