// @ts-check
// The properties dialog's working copy of a library item and its save.
import { useConfigStore } from '../../store/config.js'
import { storeDb } from '../../db/storeDb.js'
import { LibraryItemStatus } from '../../store/status.js'
import { getExtension, getFileIcon, pathExists } from '../../service/commandService.js'
import { notifyError, notifySuccess } from './notify.js'
import { forgetCardIcon } from './cardIcons.js'

/**
 * @typedef {{ id: string, name: string, custom_name: string, path: string, icon: string, cmd: string, runas: boolean }} WorkingCopy
 */

// The stored runas is the text "true" or "false"; the dialog edits it as a boolean.
/**
 * @param {import('../../db/schema.js').LibraryRow | null | undefined} row
 * @returns {WorkingCopy}
 */
export function workingCopy(row) {
  return {
    id: row?.id ?? '',
    name: row?.name ?? '',
    custom_name: row?.custom_name ?? '',
    path: row?.path ?? '',
    icon: row?.icon ?? '',
    cmd: row?.cmd ?? '',
    runas: row?.runas === 'true',
  }
}

// Checks and writes the copy into the category's table; the item becomes startable. Answers
// false, after telling the user why, when the copy is refused; a rejection of a command or of
// the write is passed on with nothing shown.
/**
 * @param {string} categoryKey
 * @param {WorkingCopy} copy
 * @returns {Promise<boolean>}
 */
export async function saveProperties(categoryKey, copy) {
  if (copy.path === '') {
    notifyError('libraryAppModalPathEmptyTip')
    return false
  }
  if (copy.custom_name === '') {
    notifyError('libraryAppModalNameEmptyTip')
    return false
  }
  if (!(await pathExists(copy.path))) {
    notifyError('commonInstallPathNoExist')
    return false
  }
  const icon = await getFileIcon(copy.path)
  const type = await getExtension(copy.path)
  await storeDb.SqliteUpdate(
    categoryKey,
    { id: copy.id },
    {
      custom_name: copy.custom_name,
      path: copy.path,
      icon,
      status: LibraryItemStatus.Installed,
      cmd: copy.cmd,
      runas: Boolean(copy.runas),
      type,
    }
  )
  forgetCardIcon(categoryKey, copy.id)
  const store = useConfigStore()
  store.setlibraryNotify(!store.getlibraryNotify)
  notifySuccess('libraryAppModalChangeSuccess')
  return true
}
