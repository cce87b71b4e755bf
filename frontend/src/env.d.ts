// Types of the modules the type check cannot read from a package of its own.

// A single-file component; vite-plugin-vue compiles it, and `tsc` does not read it.
declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent
  export default component
}

// A style sheet, imported for its effect; Vite puts it in the page.
declare module '*.css'

// The drag lists of the library's cards: the part of the package the page uses.
declare module 'sortablejs' {
  export interface SortableEvent {
    item: HTMLElement
    from: HTMLElement
    oldIndex?: number
    newIndex?: number
  }
  export interface SortableOptions {
    animation?: number
    draggable?: string
    onStart?: (event: SortableEvent) => void
    onEnd?: (event: SortableEvent) => void
  }
  export default class Sortable {
    static create(element: HTMLElement, options?: SortableOptions): Sortable
    destroy(): void
  }
}
