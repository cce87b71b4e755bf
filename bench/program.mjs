// What the page benchmarks share: the real program started for a user whose database is filled
// beforehand, the memory of its processes, and medians.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Session, makeUser, waitFor } from "../tests/e2e/webdriver.mjs";
import { fillStore } from "./fill_store.mjs";

// The machine's load averages over 1, 5 and 15 minutes, as a bench prints them beside its figures.
export function loadAverage() {
  return os
    .loadavg()
    .map((v) => v.toFixed(1))
    .join(" ");
}

export function median(values) {
  const sorted = [...values].sort((x, y) => x - y);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// A new user whose text carets do not blink: a blinking caret would keep the screen from ever
// settling for bench/xframes.
export function benchUser() {
  const user = makeUser();
  const gtk = path.join(user.env.XDG_CONFIG_HOME, "gtk-3.0");
  fs.mkdirSync(gtk, { recursive: true });
  fs.writeFileSync(
    path.join(gtk, "settings.ini"),
    "[Settings]\ngtk-cursor-blink = false\n",
  );
  return user;
}

// Starts the program (Session.start's options: user, extraEnv) and waits for the bridge and the
// main window.
export async function startProgram(options = {}) {
  const s = await Session.start({
    ...options,
    user: options.user ?? benchUser(),
  });
  await waitFor(() => s.run("return !!window.__ipc"), {
    what: "the bridge",
    timeoutMs: 60000,
  });
  await waitFor(
    async () =>
      (await s.invoke("plugin:window|is_visible", { label: "main" })).value ===
      true,
    {
      what: "the main window",
      timeoutMs: 60000,
    },
  );
  return s;
}

// Starts the program for a new user with `fill` (see fillStore) and waits for its window.
export async function startFilled(fill) {
  const user = benchUser();
  fillStore(path.join(user.env.XDG_DATA_HOME, "HALVORN.KAV", "store.db"), fill);
  return startProgram({ user });
}

function status(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/status`, "utf8");
  } catch {
    return "";
  }
}

function field(text, name) {
  const m = text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"));
  return m ? Number(m[1]) / 1024 : 0;
}

// The processes started under `root` (the session's driver): name, current and peak RSS in MB.
export function processesUnder(root) {
  const parent = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const ppid = status(entry).match(/^PPid:\s+(\d+)/m);
    if (ppid) parent.set(Number(entry), Number(ppid[1]));
  }
  const found = [];
  for (const pid of parent.keys()) {
    let p = pid;
    while (p > 1 && p !== root) p = parent.get(p) ?? 0;
    if (p !== root || pid === root) continue;
    const text = status(pid);
    const name = (text.match(/^Name:\s+(.*)$/m) ?? [])[1] ?? "";
    found.push({
      pid,
      name,
      rss: field(text, "VmRSS"),
      peak: field(text, "VmHWM"),
    });
  }
  return found;
}

export function webProcess(session) {
  return processesUnder(session.driver.pid).find((p) =>
    p.name.startsWith("WebKitWebProces"),
  );
}

export function uiProcess(session) {
  return processesUnder(session.driver.pid).find((p) =>
    p.name.startsWith("halvorn_kav"),
  );
}

// Runs in the page: clicks the side tab `a[0]` and answers the time until the page's content
// `a[1]` (a CSS selector) is in the document and painted: measured to the frame after the one in
// which its final count appeared (the count then stays the same for one more frame).
export const SWITCH_TAB = `
  const [tab, content] = a
  window.__switched = null
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())))
  const count = () => document.querySelectorAll(content).length
  const start = performance.now()
  document.querySelector('[data-tab=' + tab + ']').click()
  let last = -1
  let painted = 0
  let steady = 0
  for (;;) {
    const at = await frame()
    const n = count()
    if (n > 0 && n === last) {
      if (++steady === 1) painted = at
      if (steady === 2) return (window.__switched = { ms: painted - start, shown: n })
    } else {
      steady = 0
    }
    last = n
    if (at - start > 300000) return (window.__switched = { error: 'the page did not show ' + content })
  }`;

// Switches with SWITCH_TAB without holding one driver call open for as long as a slow page
// takes (the driver gives up on a call after 30 s): the switch runs on in the page and its result
// is fetched every 200 ms, a cost too small to matter next to what it measures.
export async function switchTab(s, tab, content) {
  await s.run(
    `(async () => { ${SWITCH_TAB} })().catch((e) => (window.__switched = { error: String(e) }))`,
    tab,
    content,
  );
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 200));
    const r = await s.run("return window.__switched");
    if (r?.error) throw new Error(r.error);
    if (r) return r;
  }
}
