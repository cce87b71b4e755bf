// How the front end reports a failure: one place logs, and one function turns a rejection into
// the text a page shows.

// A failure nobody is waiting for: logged for the developer, nothing shown.
export function logFailure(e) {
  console.error(e)
}

// The text of a rejection: the program rejects with its error text, which is shown unchanged;
// anything else is shown by its message.
export function errorText(e) {
  return typeof e === 'string' ? e : String(e?.message ?? e)
}
