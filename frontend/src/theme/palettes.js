// The two colour palettes. Every colour is "#RRGGBBAA" in upper case.
const light = Object.freeze({
  mainBackgroundColor: '#FFFFFFFF',
  secondBackgroundColor: '#F5F5F5FF',
  thirdBackgroundColor: '#CCCCCCFF',
  mainPrimaryColor: '#2ECC71FF',
  secondPrimaryColor: '#00AE56FF',
  thirdPrimaryColor: '#006A18FF',
  mainFontColor: '#333333FF',
  secondFontColor: '#5C5C5CFF',
  thirdFontColor: '#000000FF',
  mainAccessColor: '#3498DBFF',
  secondAccessColor: '#004079FF',
  mainHoverColor: '#000000FF',
  borderColor: '#CCCCCCFF',
  errorColor: '#F56C6CFF',
  warnColor: '#E6A23CFF',
})

const dark = Object.freeze({
  mainBackgroundColor: '#2B2B2BFF',
  secondBackgroundColor: '#3B3B3BFF',
  thirdBackgroundColor: '#545454FF',
  mainPrimaryColor: '#2ECC71FF',
  secondPrimaryColor: '#00AE56FF',
  thirdPrimaryColor: '#006A18FF',
  mainFontColor: '#D4D4D4FF',
  secondFontColor: '#B6B6B6FF',
  thirdFontColor: '#000000FF',
  mainAccessColor: '#71C6FFFF',
  secondAccessColor: '#00689AFF',
  mainHoverColor: '#FFFFFFFF',
  borderColor: '#545454FF',
  errorColor: '#F56C6CFF',
  warnColor: '#E6A23CFF',
})

/** @type {Readonly<Record<string, Readonly<Record<string, string>>>>} */
export const themePalettes = Object.freeze({ light, dark })

export const DEFAULT_THEME = 'light'

// A theme name that names no palette (a hand-edited database) is treated as the default theme.
/**
 * @param {string} name
 * @returns {string}
 */
export function knownTheme(name) {
  return Object.hasOwn(themePalettes, name) ? name : DEFAULT_THEME
}

// CSS custom properties for the palette entries a component uses: mainFontColor becomes
// --main-font-color. Bind the result to the component's root element.
export function paletteVars(appearance, entries) {
  const style = {}
  for (const entry of entries) {
    style['--' + entry.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase())] = appearance?.[entry] ?? ''
  }
  return style
}
