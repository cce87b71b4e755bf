// What the user sees of a dialog of the widget library: its window (role "dialog") is in the page
// and neither it nor its panel is hidden. A closed dialog stays in the page, hidden.
import { vi } from 'vitest'

function windowOf(css) {
  const el = document.querySelector(css)
  return el?.closest('[role=dialog]') ?? el?.querySelector('[role=dialog]') ?? null
}

export function dialogShown(css) {
  const win = windowOf(css)
  const panel = win?.querySelector('.ant-modal')
  return !!panel && win.style.display !== 'none' && panel.style.display !== 'none'
}

export async function expectDialog(css, shown) {
  await vi.waitFor(() => {
    if (dialogShown(css) !== shown) throw new Error(`${css} is ${shown ? 'not shown' : 'still shown'}`)
  })
}
