// What the page benchmarks see of the screen: bench/xframes (built here once) acting on the
// display with real pointer clicks and keys, and answering, for each action, when the screen
// settled: the first frame after which it stays as it ends.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

const here = path.dirname(new URL(import.meta.url).pathname);

function build() {
  const out = path.join(os.tmpdir(), `halvorn-xframes-${process.pid}`);
  const flags = execFileSync(
    "pkg-config",
    ["--cflags", "--libs", "x11", "xext", "xdamage", "xtst"],
    { encoding: "utf8" },
  );
  execFileSync("sh", [
    "-c",
    `cc -O2 -o "${out}" "${path.join(here, "xframes/xframes.c")}" ${flags}`,
  ]);
  process.on("exit", () => fs.rmSync(out, { force: true }));
  return out;
}

let binary = null;

// Starts the watcher on the current DISPLAY. quietMs: how long the screen must stay unchanged to
// count as settled.
export async function watchFrames({ quietMs = 1000 } = {}) {
  binary ??= build();
  const args = ["--quiet", String(quietMs), "--commands", "--frames"];
  // XFRAMES_DUMP=folder keeps every frame there (PPM), to look at.
  if (process.env.XFRAMES_DUMP)
    args.unshift("--dump", process.env.XFRAMES_DUMP);
  const child = spawn(binary, args, { stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  const queue = [];
  const waiting = [];
  lines.on("line", (line) =>
    waiting.length ? waiting.shift()(line) : queue.push(line),
  );
  const next = () =>
    new Promise((resolve) =>
      queue.length ? resolve(queue.shift()) : waiting.push(resolve),
    );
  const [ready, first] = (await next()).split(" ");
  if (ready !== "ready") throw new Error("xframes did not start");

  // The screen's main colour as the last action left it.
  let colour = first;
  // One action ("click x y", "key Return", "mark"): { first, settled, frames, list, shown } in ms
  // from it; `shown` is the first frame whose main colour differs from the one before the action
  // (a dialog's mask), `first` the first frame that differs at all (a button's hover or press).
  async function act(line) {
    child.stdin.write(line + "\n");
    const r = { list: [] };
    for (;;) {
      const [key, value, main, ...rest] = (await next()).split(" ");
      if (key === "frame")
        r.list.push({
          ms: Number(value),
          colour: main,
          share: parseInt(rest[0], 10),
          final: rest.includes("final"),
        });
      else if (key === "colour") r.colour = value;
      else if (key !== "end") r[key] = Number(value);
      else break;
    }
    r.shown = r.list.find((f) => f.colour !== colour)?.ms ?? null;
    colour = r.colour;
    return r;
  }
  return {
    act,
    click: (point) =>
      act(`click ${Math.round(point.x)} ${Math.round(point.y)}`),
    key: (name) => act(`key ${name}`),
    close() {
      child.stdin.end("quit\n");
      child.kill();
    },
  };
}

// The screen position of the centre of the first element matching `selector` in the session's
// window.
export async function screenPoint(s, selector) {
  const rect = await s.run(
    `const e = document.querySelector(a[0]); if (!e) return null; const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }`,
    selector,
  );
  if (!rect) throw new Error(`nothing on the page matches ${selector}`);
  const origin = (
    await s.invoke("plugin:window|inner_position", { label: "main" })
  ).value;
  const scale =
    (await s.invoke("plugin:window|scale_factor", { label: "main" })).value ||
    1;
  return { x: origin.x + rect.x * scale, y: origin.y + rect.y * scale };
}
