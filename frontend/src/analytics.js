// The usage-event client, one for the whole front end. It is set up once by the entry module
// with the build's project key and analytics host; without a key, and always under test,
// nothing is loaded and nothing is sent.
import { site } from './config/site.js'

// Events recorded while the client library is still loading are kept (up to this many) and
// handed to it once it is up, so the first events of a start are not lost.
const MAX_QUEUED_EVENTS = 50

let client = null
let state = 'idle' // 'idle' | 'loading' | 'ready' | 'off'
let queued = []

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
  if (state !== 'idle') return
  if (!key || !enabled) {
    state = 'off'
    queued = []
    return
  }
  state = 'loading'
  try {
    const posthog = await load()
    // Only the analytics host: every other behaviour is the library's own default.
    posthog.init(key, { api_host: host })
    client = posthog
    state = 'ready'
    for (const name of queued) client.capture(name)
  } catch (e) {
    state = 'off'
    throw e
  } finally {
    queued = []
  }
}

// Records one event; returns at once. The client sends its events by itself.
export function capture(eventName) {
  if (state === 'ready') client.capture(eventName)
  else if (state !== 'off' && queued.length < MAX_QUEUED_EVENTS) queued.push(eventName)
}

export function resetAnalyticsForTests() {
  client = null
  state = 'idle'
  queued = []
}
