// Self-update check and notice text. Placeholders until that work lands: the check finds
// nothing to do and no notice is shown.
export async function checkSelfUpdate() {}

export async function showNotice() {}
