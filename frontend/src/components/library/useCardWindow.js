// The scrolled-view glue around cardWindow, shared by the library's cards and the download queue:
// measure where the items' box sits in the view, at most once a frame, whenever the view scrolls,
// resizes or the number of items changes, and keep the window of items to draw.
import { computed, nextTick, onBeforeUnmount, onMounted, shallowRef, watch } from 'vue'
import { cardWindow } from './cardWindow.js'

// view: a ref to the scrolled element; count: answers how many items there are; first: how many
// to draw before the first measure. place(viewElement) answers where the items sit, or null to
// keep what is drawn (hidden, not laid out, busy): { box, width, spare, card } with box the
// element that holds the items, width its content width and spare and card as cardWindow takes
// them. observed(viewElement) may answer more elements whose size moves the items.
//
// Answers { range, padding, measure, queueMeasure, reset }: range is a ref to the window
// ({ start, end, padTop, padBottom }), replaced only when it changes so that nothing drawn from it
// is redrawn for nothing; padding is the style that stands in for the items not drawn.
export function useCardWindow({ view, count, first, place, observed = () => [] }) {
  const initial = Object.freeze({ start: 0, end: first, padTop: 0, padBottom: 0 })
  const range = shallowRef(initial)
  const padding = computed(() => ({ paddingTop: range.value.padTop + 'px', paddingBottom: range.value.padBottom + 'px' }))
  let frame = 0
  let observer = null

  function measure() {
    frame = 0
    const element = view.value
    // Hidden (another tab is chosen) or not laid out: keep what is shown.
    if (!element || element.clientHeight === 0) return
    const at = place(element)
    if (!at) return
    const next = cardWindow({
      count: count(),
      width: at.width,
      top: at.box.getBoundingClientRect().top - element.getBoundingClientRect().top,
      height: element.clientHeight,
      spare: at.spare,
      card: at.card,
    })
    const now = range.value
    if (next.start !== now.start || next.end !== now.end || next.padTop !== now.padTop || next.padBottom !== now.padBottom) {
      range.value = next
    }
  }

  function queueMeasure() {
    if (frame) return
    frame = requestAnimationFrame(measure)
  }

  function reset() {
    range.value = initial
  }

  onMounted(() => {
    if (typeof ResizeObserver !== 'function' || !view.value) return
    observer = new ResizeObserver(queueMeasure)
    observer.observe(view.value)
    for (const element of observed(view.value)) if (element) observer.observe(element)
  })
  onBeforeUnmount(() => {
    observer?.disconnect()
    observer = null
    if (frame) cancelAnimationFrame(frame)
    frame = 0
  })
  watch(count, () => nextTick(measure))

  return { range, padding, measure, queueMeasure, reset }
}
