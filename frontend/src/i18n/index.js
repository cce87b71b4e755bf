// @ts-check
// The interface's message catalogues and its current language. The language follows the
// program's "language_change" event only; it starts as "zh", which is also the fallback.
import { createI18n } from 'vue-i18n'
import { listen } from '../bridge/event.js'
import zh from './locales/zh.js'
import en from './locales/en.js'
import tran from './locales/tran.js'

export const LANGUAGES = Object.freeze(['zh', 'en', 'tran'])
export const INITIAL_LANGUAGE = 'zh'
export const LANGUAGE_CHANGE_EVENT = 'language_change'

export const messages = Object.freeze({ zh, en, tran })

export function createAppI18n() {
  return createI18n({
    legacy: false,
    globalInjection: true,
    locale: INITIAL_LANGUAGE,
    fallbackLocale: INITIAL_LANGUAGE,
    // A code without a catalogue is a normal state here (every text then comes from "zh").
    missingWarn: false,
    fallbackWarn: false,
    // Keyed by any language code: the event's text is set as it comes (see setLanguage).
    messages: /** @type {Record<string, typeof zh>} */ ({ zh, en, tran }),
  })
}

export const i18n = createAppI18n()

// Sets the current language to the event's text, unchanged, even when it names no catalogue.
/** @param {string} code */
export function setLanguage(code) {
  i18n.global.locale.value = code
}

/**
 * @param {string} key
 * @returns {string}
 */
export function t(key) {
  return i18n.global.t(key)
}

// Calls the handler with the payload of every "language_change" event. The listener is never
// removed: the three places that listen live as long as the page.
/** @param {(language: string) => void} handler */
export function onLanguageChange(handler) {
  return listen(LANGUAGE_CHANGE_EVENT, ({ payload }) => handler(payload))
}
