// @ts-check
// Cards reordered by dragging: one drag list per category pane of the page. A card dropped at
// another place is put back in the DOM as it was and `onMove(oldIndex, newIndex)` is told, so the
// state's new order redraws it and the list stays Vue's own.
import { onBeforeUnmount } from 'vue'
import Sortable from 'sortablejs'

// page: a ref to the element that holds the panes; pane and card: the selectors of a pane and of a
// card in it; onMove(oldIndex, newIndex): a card was dropped elsewhere in its pane.
/**
 * @param {{ page: import('vue').Ref<HTMLElement | null | undefined>, pane: string, card: string,
 *   onMove: (oldIndex: number, newIndex: number) => void }} options
 */
export function useSortableCards({ page, pane, card, onMove }) {
  /** @type {Sortable[]} */
  let sortables = []
  let dragging = false

  /** @param {import('sortablejs').SortableEvent} evt */
  function onDragEnd(evt) {
    dragging = false
    const { item, from, oldIndex, newIndex } = evt
    if (oldIndex === newIndex || oldIndex === undefined || newIndex === undefined) return
    from.removeChild(item)
    from.insertBefore(item, from.children[oldIndex] ?? null)
    onMove(oldIndex, newIndex)
  }

  function destroy() {
    for (const s of sortables) s.destroy()
    sortables = []
  }

  function rebuild() {
    destroy()
    if (!page.value) return
    for (const element of /** @type {NodeListOf<HTMLElement>} */ (page.value.querySelectorAll(pane))) {
      // The shown cards stay as they are while a card is dragged, also when the view scrolls.
      sortables.push(Sortable.create(element, { animation: 150, draggable: card, onStart: () => (dragging = true), onEnd: onDragEnd }))
    }
  }

  onBeforeUnmount(destroy)

  return { rebuild, isDragging: () => dragging }
}
