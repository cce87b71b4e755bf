import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { capture, initAnalytics } from '../src/analytics.js'

function fakePosthog() {
  return { init: vi.fn(), capture: vi.fn() }
}

// A fresh state: the client not set up yet.
beforeEach(() => setActivePinia(createPinia()))

describe('the analytics client', () => {
  it('loads nothing and sends nothing under test, whatever the key', async () => {
    const load = vi.fn()
    await initAnalytics({ key: 'phc_key', host: 'https://127.0.0.1:9', load })
    capture('ShowAds')
    expect(load).not.toHaveBeenCalled()
  })

  it.each([
    { name: 'no project key', key: '', enabled: true },
    { name: 'switched off', key: 'phc_key', enabled: false },
  ])('drops events with $name', async ({ key, enabled }) => {
    const posthog = fakePosthog()
    capture('ClickTablibrary')
    await initAnalytics({ key, host: 'https://a.example', enabled, load: async () => posthog })
    capture('ShowAds')
    expect(posthog.init).not.toHaveBeenCalled()
    expect(posthog.capture).not.toHaveBeenCalled()
  })

  it('starts with the key and only the host, and keeps the events recorded while it loads', async () => {
    const posthog = fakePosthog()
    let loaded
    const starting = initAnalytics({ key: 'phc_key', host: 'https://a.example', enabled: true, load: () => new Promise((r) => (loaded = r)) })
    capture('ClickTablibrary')
    capture('ShowAds')
    expect(posthog.capture).not.toHaveBeenCalled()
    loaded(posthog)
    await starting
    capture('ClickTabsetting')
    expect(posthog.init.mock.calls).toEqual([['phc_key', { api_host: 'https://a.example' }]])
    expect(posthog.capture.mock.calls).toEqual([['ClickTablibrary'], ['ShowAds'], ['ClickTabsetting']])
  })

  it('keeps at most a bounded number of early events, and none once loading failed', async () => {
    const posthog = fakePosthog()
    let loaded
    const starting = initAnalytics({ key: 'k', enabled: true, load: () => new Promise((r) => (loaded = r)) })
    for (let i = 0; i < 500; i++) capture(`e${i}`)
    loaded(posthog)
    await starting
    expect(posthog.capture.mock.calls.length).toBe(50)

    setActivePinia(createPinia())
    await expect(initAnalytics({ key: 'k', enabled: true, load: async () => Promise.reject(new Error('no module')) })).rejects.toThrow('no module')
    capture('ShowAds')
    expect(posthog.capture.mock.calls.length).toBe(50)
  })
})
