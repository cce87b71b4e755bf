// What the suites share beyond the WebDriver client: the program's database through the page's
// bridge, waits on what the page and the X server show, and the desktop tools (xdotool, trayer).
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { waitFor } from "./webdriver.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- time: conditions that must hold, values that must settle ----

// Checks `check` over `forMs` and fails the moment it is false: for what must NOT happen (a window
// that stays hidden, a file that stops growing), where there is nothing to wait for.
export async function holds(check, { forMs, what, intervalMs = 50 }) {
  const end = Date.now() + forMs;
  for (;;) {
    const v = await check();
    assert.ok(v, `${what} did not hold for ${forMs} ms`);
    if (Date.now() >= end) return v;
    await sleep(intervalMs);
  }
}

// Waits until `read` answers the same value for `quietMs` on end, and answers that value: for things
// that move for a while and then stop (a window gliding, a file while its download pauses).
export async function settles(
  read,
  { quietMs, what, timeoutMs = 15000, intervalMs = 50 },
) {
  const end = Date.now() + timeoutMs;
  let last = JSON.stringify(await read());
  let since = Date.now();
  while (Date.now() < end) {
    await sleep(intervalMs);
    const now = JSON.stringify(await read());
    if (now !== last) {
      last = now;
      since = Date.now();
    } else if (Date.now() - since >= quietMs) {
      return JSON.parse(last);
    }
  }
  throw new Error(`timed out waiting for ${what} to settle (last ${last})`);
}

// ---- the program's process ----

// The program's process id: the child of the session's driver that runs our binary.
export function programPid(s) {
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let status;
    try {
      status = fs.readFileSync(`/proc/${entry}/status`, "utf8");
    } catch {
      continue;
    }
    if (
      /^Name:\s+halvorn_kav/m.test(status) &&
      new RegExp(`^PPid:\\s+${s.driver.pid}$`, "m").test(status)
    )
      return Number(entry);
  }
  return null;
}

// Whether a process is still running (a zombie has ended).
export function running(pid) {
  try {
    return !/^State:\s+Z/m.test(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
  } catch {
    return false;
  }
}

// ---- the page ----

export const isVisible = async (s) =>
  (await s.invoke("plugin:window|is_visible", { label: "main" })).value;

// Waits until the page has no animation or transition running and has drawn a frame since, so a
// screenshot shows the page at rest (modal openings, theme colour transitions, toasts sliding in).
export async function atRest(s) {
  await waitFor(
    // A spinner's endless animation never ends; it does not move the layout either.
    () =>
      s.run(`return document.getAnimations().every((a) =>
      a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity)`),
    { what: "the page's animations to end" },
  );
  await s.run(
    "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))",
  );
}

// Waits until an element is laid out and it and its ancestors have ended their opening animation.
export function shown(s, css) {
  return waitFor(
    () =>
      s.run(
        `const el = document.querySelector(arguments[0])
         if (!el) return false
         const r = el.getBoundingClientRect()
         for (let node = el; node; node = node.parentElement) {
           if (getComputedStyle(node).opacity !== '1') return false
         }
         return r.width > 0 && r.height > 0`,
        css,
      ),
    { what: `${css} to show` },
  );
}

// The text the page renders in an element, once there is one. (WebDriver's own element text can
// come back empty for ant-design's card titles and for rows in a box that cuts its overflow.)
export async function textOf(s, css) {
  await s.find(css);
  return s.run(`return document.querySelector(arguments[0]).innerText`, css);
}

// The page reloads, as at a new start; `readyCss` is what shows once it has mounted again.
export async function reloadPage(s, readyCss) {
  await s.run(
    "window.__beforeReload = true; setTimeout(() => location.reload(), 0); return true",
  );
  await waitFor(
    () =>
      s.run(
        `return !window.__beforeReload && !!document.querySelector(arguments[0])`,
        readyCss,
      ),
    {
      what: "the reloaded page",
    },
  );
}

// Opens the context menu of an element as a right click does.
export function rightClick(s, css) {
  return s.run(
    `const el = document.querySelector(arguments[0])
     const r = el.getBoundingClientRect()
     el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.x + 5, clientY: r.y + 5, button: 2 }))
     return true`,
    css,
  );
}

// Clicks the page's context-menu entry with this label once the menu shows it.
export function clickMenuItem(s, label) {
  return waitFor(
    () =>
      s.run(
        `const item = [...document.querySelectorAll('.mx-context-menu-item')].find((el) => el.textContent.trim() === arguments[0])
         if (!item) return false
         item.click()
         return true`,
        label,
      ),
    { what: `the menu entry ${label}` },
  );
}

// ---- elements: WebDriver's element commands act as a user does (focus, keys, clicks) ----

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
export const ENTER = "\uE007";

export async function element(s, using, value, what = value) {
  return waitFor(
    async () => {
      const found = await s.command("POST", "/elements", { using, value });
      return found.length > 0 ? found[0][ELEMENT] : null;
    },
    { what, timeoutMs: 30000 },
  );
}

export const css = (s, selector) => element(s, "css selector", selector);
export const xpath = (s, expression, what) =>
  element(s, "xpath", expression, what);

// As a user would, scrolls to an element out of view first (the store's result table scrolls
// sideways in a narrow window), then clicks it.
export async function click(s, id) {
  await s.run(`a[0].scrollIntoView({ block: 'nearest', inline: 'nearest' })`, {
    [ELEMENT]: id,
  });
  await s.command("POST", `/element/${id}/click`, {});
}

export async function text(s, id) {
  return s.command("GET", `/element/${id}/text`);
}

// Searches the store as a user does and waits for the row of the package shown as `shownId`; each
// test that works on a result row starts here, not from a search an earlier test left.
export async function searchFor(s, query, shownId) {
  await click(s, await css(s, "[data-tab=appstore]"));
  const input = await css(s, ".appstore .search-box input");
  await s.command("POST", `/element/${input}/clear`, {});
  await s.command("POST", `/element/${input}/value`, { text: query + ENTER });
  return xpath(
    s,
    `//tr[contains(@class, 'tableRowClass')]/td[2][normalize-space(.)='${shownId}']`,
    `the row of ${shownId}`,
  );
}

// A result row's operation button: 1 adds, 2 shows the details.
export function rowButton(id, index) {
  return (
    `//tr[contains(concat(' ', normalize-space(@class), ' '), ' tableRowClass ')][td[2][normalize-space(.)='${id}']]` +
    `//button[contains(@class, 'operate-button')][${index}]`
  );
}

// ---- the program's database, through the page's own bridge ----

// A statement on store.db: the rows of a SELECT, else what the execute answers.
export function sql(s, query, values = []) {
  const command = /^\s*SELECT/i.test(query) ? "select" : "execute";
  return s.run(
    `const db = await window.__ipc.invoke('plugin:sql|load', { db: 'sqlite:store.db' })
     return window.__ipc.invoke('plugin:sql|${command}', { db, query: arguments[0], values: arguments[1] })`,
    query,
    values,
  );
}

// A stored setting's value, or undefined.
export async function storedSetting(s, key) {
  return (await sql(s, "SELECT value FROM settings WHERE key = ?", [key]))[0]
    ?.value;
}

// ---- the desktop ----

export function have(program) {
  return spawnSync("which", [program], { stdio: "ignore" }).status === 0;
}

export function xdotool(...args) {
  return execFileSync("xdotool", args, {
    encoding: "utf8",
    env: process.env,
  }).trim();
}

// Visible windows whose name or class matches, by id; none when nothing matches.
export function visibleWindows(by, pattern) {
  const r = spawnSync("xdotool", ["search", "--onlyvisible", by, pattern], {
    encoding: "utf8",
    env: process.env,
  });
  return r.stdout.split("\n").filter(Boolean);
}

// A tray host in the top-left corner of the screen: the program's icon lands at (1, 1), 32 × 30.
export function startTrayHost() {
  const tray = spawn(
    "trayer",
    [
      "--edge",
      "top",
      "--align",
      "left",
      "--widthtype",
      "pixel",
      "--width",
      "64",
      "--heighttype",
      "pixel",
      "--height",
      "32",
      "--SetDockType",
      "false",
      "--transparent",
      "false",
    ],
    { env: process.env, stdio: "ignore" },
  );
  // The program's icons the host has taken in (each one's window sits in the host's panel).
  const icons = () => {
    const panels = spawnSync("xdotool", ["search", "--name", "^panel$"], {
      encoding: "utf8",
      env: process.env,
    });
    return panels.stdout
      .split("\n")
      .filter(Boolean)
      .reduce((n, id) => {
        const tree = spawnSync("xwininfo", ["-tree", "-id", id], {
          encoding: "utf8",
          env: process.env,
        }).stdout;
        return n + tree.split('("halvorn_kav"').length - 1;
      }, 0);
  };
  return {
    icons,
    // Waits until the host is up and, with `atLeast`, has taken in that many icons of the program.
    async ready({ atLeast = 0 } = {}) {
      await waitFor(() => visibleWindows("--class", "trayer").length > 0, {
        what: "the tray host",
      });
      await waitFor(() => icons() >= atLeast, {
        what: `${atLeast} tray icons in the host`,
      });
    },
    stop: () => tray.kill("SIGTERM"),
  };
}

// Right-clicks at a point and waits until a menu window of the program has come up.
export async function openMenuAt(x, y) {
  const before = new Set(visibleWindows("--class", "halvorn_kav"));
  xdotool("mousemove", String(x), String(y), "click", "3");
  await waitFor(
    () =>
      visibleWindows("--class", "halvorn_kav").some((id) => !before.has(id)),
    { what: "the tray menu" },
  );
}

// A tmpfs of `size` at `dir`: true, or why this machine does not let us mount one.
export function mountSmall(dir, size) {
  fs.mkdirSync(dir, { recursive: true });
  const r = spawnSync("mount", ["-t", "tmpfs", "-o", `size=${size}`, "tmpfs", dir], { encoding: "utf8" });
  return r.status === 0 ? true : r.stderr.trim() || `mount ended with ${r.status}`;
}

// Writes a filler file into `dir` until its file system has no room left.
export function fillDisk(dir) {
  const fd = fs.openSync(path.join(dir, "filler"), "w");
  const block = Buffer.alloc(65536, "f");
  try {
    for (;;) fs.writeSync(fd, block);
  } catch (e) {
    assert.equal(e.code, "ENOSPC");
  }
  try {
    for (;;) fs.writeSync(fd, block, 0, 1);
  } catch {
    // The last bytes are gone too.
  }
  fs.closeSync(fd);
}
