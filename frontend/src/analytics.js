// The usage-event client. It is set up once by the entry module; without a project key (and
// always under test) nothing is loaded and nothing is sent.
import { site } from './config/site.js'

let client = null

export async function initAnalytics({ key = site.analyticsKey, host = site.analyticsHost } = {}) {
  if (!key || import.meta.env?.MODE === 'test') return
  const { default: posthog } = await import('posthog-js')
  posthog.init(key, { api_host: host })
  client = posthog
}

// Records one event; returns at once.
export function capture(eventName) {
  client?.capture(eventName)
}
