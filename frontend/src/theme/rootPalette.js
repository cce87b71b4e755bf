// Puts the palette of the theme in force on the document's root element as CSS custom properties
// (mainFontColor becomes --main-font-color). Every scoped style reads its colours from there, and so
// do the dialogs, pop-ups and toasts the widget library renders straight into document.body, outside
// any page's element. A new palette recolours everything shown at once.
import { effectScope, watchEffect } from 'vue'
import { useConfigStore } from '../store/config.js'
import { paletteVars, themePalettes } from './palettes.js'

const ENTRIES = Object.keys(themePalettes.light)

function paint(root, appearance) {
  // An entry the palette lacks (the store's empty appearance before start-up) is removed, not kept
  // from the previous palette.
  for (const [name, value] of Object.entries(paletteVars(appearance, ENTRIES))) {
    if (value) root.style.setProperty(name, value)
    else root.style.removeProperty(name)
  }
}

export const rootPalette = {
  install(app) {
    const root = document.documentElement
    const scope = effectScope(true)
    app.runWithContext(() => {
      const store = useConfigStore()
      scope.run(() => watchEffect(() => paint(root, store.getAppearance)))
    })
    app.onUnmount(() => {
      scope.stop()
      paint(root, {})
    })
  },
}
