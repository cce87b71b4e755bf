// Snapping the main window to its monitor's edges. Placeholder until that work lands.
export async function snapToScreenEdge() {}
