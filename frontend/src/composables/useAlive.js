// @ts-check
// Whether the component is still mounted. An answer that arrives after the component went writes
// nothing into it.
import { onBeforeUnmount } from 'vue'

export function useAlive() {
  // Plain, not reactive: it is read in callbacks, never drawn.
  const alive = { value: true }
  onBeforeUnmount(() => {
    alive.value = false
  })
  return alive
}
