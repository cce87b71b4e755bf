// @ts-check
// What the user sees when the database cannot be used at start: the window comes up coloured by
// the default theme, with a message that names the file and the reason. Nothing here writes to,
// moves, deletes or recreates the file: it may hold the user's whole library.
import { h } from 'vue'
import { Modal } from 'ant-design-vue'
import { CloseCircleOutlined } from '@ant-design/icons-vue'
import { appDataDir, join } from '../bridge/path.js'
import { t } from '../i18n/index.js'
import { useConfigStore } from '../store/config.js'
import { settingDefaults } from '../db/settingDefaults.js'
import { knownTheme, themePalettes } from '../theme/palettes.js'

// The file behind "sqlite:store.db": the SQL plug-in keeps it in the application's data folder.
export const DATABASE_FILE_NAME = 'store.db'

async function databaseFile() {
  try {
    return await join(await appDataDir(), DATABASE_FILE_NAME)
  } catch {
    return DATABASE_FILE_NAME
  }
}

/** @param {unknown} e */
function reasonText(e) {
  if (typeof e === 'string') return e
  if (e instanceof Error) return e.message
  return String(e)
}

// The texts are rendered rather than read once, so that they follow the language; no stored
// language can be read, so they start in the default one.
/**
 * @param {string} file
 * @param {string} reason
 */
function content(file, reason) {
  return () =>
    h('div', { class: 'database-failure-text', style: { overflowWrap: 'anywhere' } }, [
      h('p', [t('mainContentDbFailedFile'), h('span', { class: 'database-failure-file' }, file)]),
      h('p', [t('mainContentDbFailedReason'), h('span', { class: 'database-failure-reason' }, reason)]),
      h('p', t('mainContentDbFailedHint')),
    ])
}

// Shows why the database could not be used. The message stays: without the database no page can
// work. The title bar stays usable (no mask), so the window can still be hidden or moved.
/** @param {unknown} error */
export async function showDatabaseFailure(error) {
  const store = useConfigStore()
  if (!store.getAppearance || Object.keys(store.getAppearance).length === 0) {
    store.setAppearance({ ...themePalettes[knownTheme(settingDefaults.theme)] })
  }
  const file = await databaseFile()
  Modal.error({
    title: () => t('mainContentDbFailedTitle'),
    content: content(file, reasonText(error)),
    icon: () => h(CloseCircleOutlined),
    closable: false,
    keyboard: false,
    mask: false,
    maskClosable: false,
    footer: null,
    width: 520,
    class: 'warn-modal-class database-failure',
    wrapClassName: 'warn-modal-class database-failure-wrap',
    getContainer: () => document.getElementById('warnModalBox') ?? document.body,
  })
}
