// @ts-check
// The first dialog of a run took about 300 ms longer to appear than any later one: its first two
// frames (the dialog and its mask drawn and animated for the first time) took well over 100 ms
// each. Once the start is over, one dialog with the usual contents (a field, two buttons, the
// package details' spinner and bold-labelled list) is
// opened for a few frames beneath the page, whose opaque background covers it, and closed: drawn
// for real, so the user's first dialog costs what a later one does.
import { createApp, h } from 'vue'
import { Button, Descriptions, DescriptionsItem, Input, Modal, Spin } from 'ant-design-vue'

const OPEN_FRAMES = 6

/**
 * @param {number} n
 * @param {() => void} then
 */
function afterFrames(n, then) {
  if (n === 0) then()
  else requestAnimationFrame(() => afterFrames(n - 1, then))
}

export function warmDialogs() {
  const host = document.createElement('div')
  // Beneath the page (a stacking context of its own below it); fixed, it moves nothing on the page.
  host.style.cssText = 'position: fixed; inset: 0; z-index: -1; pointer-events: none'
  host.setAttribute('aria-hidden', 'true')
  // The dialog would take the keyboard's focus on opening: inert content cannot.
  host.inert = true
  document.body.appendChild(host)
  const app = createApp({
    render: () =>
      h(
        Modal,
        { open: true, title: ' ', getContainer: () => host, focusTriggerAfterClose: false, keyboard: false },
        {
          default: () => [
            h(Input, { value: '' }),
            h(Spin, { spinning: true }, () =>
              h(Descriptions, { title: ' ', column: 1, labelStyle: { fontWeight: 'bold' } }, () => h(DescriptionsItem, { label: '版本' }, () => '1.0'))
            ),
          ],
          footer: () => [h(Button, null, () => ' '), h(Button, { type: 'primary' }, () => ' ')],
        }
      ),
  })
  app.mount(document.createElement('div'))
  return /** @type {Promise<void>} */ (
    new Promise((resolve) => {
      afterFrames(OPEN_FRAMES, () => {
        app.unmount()
        host.remove()
        resolve()
      })
    })
  )
}
