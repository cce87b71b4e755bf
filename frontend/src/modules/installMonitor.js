// The install monitor's timer. Placeholder until that work lands.
export function watchInstalls() {}
