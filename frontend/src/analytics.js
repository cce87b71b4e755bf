// The usage-event client, one for the whole front end. It is set up once by the entry module
// with the build's project key and analytics host; without a key, and always under test,
// nothing is loaded and nothing is sent.
import { defineHeldStore } from './store/held.js'
import { site } from './config/site.js'

// Events recorded while the client library is still loading are kept (up to this many) and
// handed to it once it is up, so the first events of a start are not lost.
const MAX_QUEUED_EVENTS = 50

// phase: 'idle' | 'loading' | 'ready' | 'off'. Kept out of reactivity: nothing draws it.
export const useAnalyticsStore = defineHeldStore('analytics', () => ({ client: null, phase: 'idle', queued: [] }))

function held() {
  return useAnalyticsStore().held
}

async function loadPosthog() {
  const { default: posthog } = await import('posthog-js')
  return posthog
}

export async function initAnalytics({
  key = site.analyticsKey,
  host = site.analyticsHost,
  enabled = import.meta.env?.MODE !== 'test',
  load = loadPosthog,
} = {}) {
  const state = held()
  if (state.phase !== 'idle') return
  if (!key || !enabled) {
    state.phase = 'off'
    state.queued = []
    return
  }
  state.phase = 'loading'
  try {
    const posthog = await load()
    // Only the analytics host: every other behaviour is the library's own default.
    posthog.init(key, { api_host: host })
    state.client = posthog
    state.phase = 'ready'
    for (const name of state.queued) state.client.capture(name)
  } catch (e) {
    state.phase = 'off'
    throw e
  } finally {
    state.queued = []
  }
}

// Records one event; returns at once. The client sends its events by itself.
export function capture(eventName) {
  const state = held()
  if (state.phase === 'ready') state.client.capture(eventName)
  else if (state.phase !== 'off' && state.queued.length < MAX_QUEUED_EVENTS) state.queued.push(eventName)
}
