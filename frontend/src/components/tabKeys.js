// The keyboard of a list of tabs: the arrow keys, Home and End move the focus along the tabs (the
// last one wraps to the first and back), Enter and Space choose the focused tab. Only the chosen
// tab is a stop of the Tab key, so the whole list is one stop and the arrows go through it.

// The index of the tab the focus moves to from the tab at `index` of `count`, or -1 for a key
// that does not move it. Both arrow pairs move: the side bar is vertical, but a user may well try
// the horizontal pair first.
export function tabKeyTarget(key, index, count) {
  if (count <= 0) return -1
  switch (key) {
    case 'ArrowDown':
    case 'ArrowRight':
      return (index + 1) % count
    case 'ArrowUp':
    case 'ArrowLeft':
      return (index - 1 + count) % count
    case 'Home':
      return 0
    case 'End':
      return count - 1
    default:
      return -1
  }
}

// Whether a key chooses the focused tab (or presses the focused button).
export function isActivationKey(key) {
  return key === 'Enter' || key === ' '
}

// The tab index of a tab: the chosen one is the list's stop of the Tab key, the others are reached
// with the arrows.
export function rovingTabIndex(key, chosen) {
  return key === chosen ? 0 : -1
}
