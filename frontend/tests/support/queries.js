// Finds elements as a user does: by their role and accessible name, or by the text they show,
// never by the classes the page styles them with. Answers @vue/test-utils DOM wrappers, so a test
// can trigger, set values and read text as usual. `within` is a wrapper, an element or document.
import { DOMWrapper } from '@vue/test-utils'

// Roles the page's elements take without saying so.
function implicitRole(el) {
  const tag = el.tagName.toLowerCase()
  if (tag === 'button') return 'button'
  if (tag === 'a') return el.hasAttribute('href') ? 'link' : null
  if (tag === 'textarea') return 'textbox'
  if (tag === 'input') {
    const type = (el.getAttribute('type') ?? 'text').toLowerCase()
    if (type === 'checkbox') return 'checkbox'
    if (type === 'radio') return 'radio'
    if (['text', 'search', 'url', 'email', 'tel', ''].includes(type)) return 'textbox'
    return null
  }
  if (tag === 'tr') return 'row'
  if (tag === 'td') return 'cell'
  if (tag === 'th') return 'columnheader'
  if (tag === 'img') return 'img'
  return null
}

export function roleOf(el) {
  return el.getAttribute('role') ?? implicitRole(el)
}

// The widgets put a blank between two CJK characters of a button's text ("确 定"); a name is
// compared without blanks.
function squeeze(text) {
  return text.replace(/\s+/g, '')
}

// The name: an aria-label, else what is labelled by aria-labelledby, else the text inside, else the
// labels of the icons inside (a button that shows only an icon), else the title.
export function accessibleName(el) {
  const label = el.getAttribute('aria-label')
  if (label) return label
  const by = el.getAttribute('aria-labelledby')
  if (by)
    return by
      .split(/\s+/)
      .map((id) => el.ownerDocument.getElementById(id)?.textContent ?? '')
      .join(' ')
  const text = el.textContent.trim()
  if (text) return text
  const icons = [...el.querySelectorAll('[role="img"][aria-label]')].map((icon) => icon.getAttribute('aria-label'))
  return icons.join(' ') || el.getAttribute('title') || ''
}

function rootOf(within) {
  return within?.element ?? within
}

function hidden(el) {
  return el.closest('[aria-hidden="true"]') !== null
}

// Every element of `role` under `within`, in document order; `name` (a text or a RegExp) narrows
// them to the ones so named. Elements inside an aria-hidden part are not offered to the user, unless
// `hidden` asks for them too.
export function findAllByRole(within, role, { name, hidden: withHidden = false } = {}) {
  const matches = (el) => name === undefined || (name instanceof RegExp ? name.test(accessibleName(el)) : squeeze(accessibleName(el)) === squeeze(name))
  return [...rootOf(within).querySelectorAll('*')]
    .filter((el) => roleOf(el) === role && (withHidden || !hidden(el)) && matches(el))
    .map((el) => new DOMWrapper(el))
}

// The one element of `role` (and `name`); throws when there is none or more than one.
export function findByRole(within, role, options = {}) {
  const all = findAllByRole(within, role, options)
  if (all.length !== 1) throw new Error(`expected one ${role}${options.name !== undefined ? ` named ${options.name}` : ''}, found ${all.length}`)
  return all[0]
}

// Whether an element of `role` (and `name`) is there.
export function hasRole(within, role, options = {}) {
  return findAllByRole(within, role, options).length > 0
}

// The innermost elements whose whole text is `text` (blanks ignored).
export function findAllByText(within, text) {
  const wanted = squeeze(text)
  const all = [...rootOf(within).querySelectorAll('*')].filter((el) => squeeze(el.textContent) === wanted)
  return all.filter((el) => !all.some((other) => other !== el && el.contains(other))).map((el) => new DOMWrapper(el))
}

export function findByText(within, text) {
  const all = findAllByText(within, text)
  if (all.length !== 1) throw new Error(`expected one element showing ${text}, found ${all.length}`)
  return all[0]
}
