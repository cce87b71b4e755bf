// @ts-check
import { invoke } from './ipc.js'

/**
 * The part of a fetch Response the page reads.
 * @typedef {{ status: number, ok: boolean, headers: Map<string, string>, text: () => Promise<string> }} HttpResponse
 */

/**
 * A small fetch over the program's HTTP plug-in (which only reaches addresses it is allowed to).
 * The body is read as UTF-8 text by the program; binary bodies are not needed by the page.
 * @param {string | URL} url
 * @param {{ method?: string, headers?: Record<string, string> }} [options]
 * @returns {Promise<HttpResponse>}
 */
export async function fetch(url, { method = 'GET', headers = {} } = {}) {
  const answer = await invoke('plugin:http|fetch', {
    method,
    url: String(url),
    headers: Object.entries(headers),
  })
  return {
    status: answer.status,
    ok: answer.status >= 200 && answer.status < 300,
    headers: new Map(answer.headers ?? []),
    text: async () => answer.body ?? '',
  }
}
