// Tray icon and its menu. Placeholder until that work lands: no tray exists yet, so a language
// change has no menu to rebuild.
let tray = null

export function getTray() {
  return tray
}

export async function createTray() {}

// Builds a new menu in the current language and sets it on the tray, once the tray exists.
export async function rebuildTrayMenu() {
  if (!tray) return
}
