import { invoke } from './ipc.js'

// A small fetch over the program's HTTP plug-in (which only reaches addresses it is allowed to).
// The body is read as UTF-8 text by the program; binary bodies are not needed by the page.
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
