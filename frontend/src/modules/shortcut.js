// The global shortcut that shows or hides the main window. Placeholder until that work lands.
export async function registerToggleShortcut() {}
