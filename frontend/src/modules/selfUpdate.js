// @ts-check
// The self-update check that runs first at every start, and the maker's notice text.
//
// A new build is downloaded by the program in the background into the application-data folder
// and used only at a later start, after its SHA-256 has been checked against the version file.
import { h } from 'vue'
import { Modal } from 'ant-design-vue'
import { ExclamationCircleOutlined } from '@ant-design/icons-vue'
import { getVersion } from '../bridge/app.js'
import { fetch } from '../bridge/http.js'
import { appDataDir, join } from '../bridge/path.js'
import { checkSha256, deleteFile, doUpdate, fetchUpdate, getLocalPath, pathExists } from '../service/commandService.js'
import { site } from '../config/site.js'
import { t } from '../i18n/index.js'

// The name of the downloaded build in the application-data folder and of the program's own
// executable that it replaces.
export const BUILD_FILE_NAME = 'halvorn_kav.exe'

// Resolves when the check has done its part:
// - a downloaded build whose SHA-256 matches the version file is handed to do_update, and no
//   version check runs at this start;
// - otherwise a downloaded build is deleted, and the program is asked, without waiting, to look
//   for a newer version and download it for the next start.
// A failing awaited step rejects; the start-up goes on without the check.
export async function checkSelfUpdate() {
  const version = await getVersion()
  const downloadPath = await join(await appDataDir(), BUILD_FILE_NAME)

  if (await pathExists(downloadPath)) {
    // Only a plain true is a match: anything else must never let an unchecked file replace
    // the program.
    if ((await checkSha256(site.versionFileUrl, downloadPath)) === true) {
      const localPath = await getLocalPath()
      // Without the program's folder there is nothing the build could safely replace.
      if (!localPath) return
      const runPath = await join(localPath, BUILD_FILE_NAME)
      await doUpdate(downloadPath, runPath)
      return
    }
    await deleteFile(downloadPath)
  }

  // The wrapper has written a failure to the console; the next start tries again.
  fetchUpdate(site.versionFileUrl, site.newBuildUrl, version, downloadPath).catch(() => {})
}

// The notice body shown as plain text, line breaks and blanks kept.
/** @param {string} text */
function noticeContent(text) {
  return () => h('div', { class: 'notice-text', style: { whiteSpace: 'pre-wrap', wordBreak: 'break-word' } }, text)
}

// Shows the product site's notice in a warning dialog when one is published: status 200 and a
// non-empty body. Anything else shows nothing; a failure goes to the console only.
export async function showNotice() {
  let text
  try {
    const response = await fetch(site.noticeUrl, { method: 'GET' })
    if (response.status !== 200) return
    text = await response.text()
  } catch (e) {
    console.error(e)
    return
  }
  if (!text) return
  Modal.warning({
    // Rendered, not read once: the dialog usually opens before the stored language is applied,
    // and its texts follow the language like every other text.
    title: () => t('mainContentMsgTitle'),
    content: noticeContent(text),
    okText: () => t('mainContentMsgOk'),
    icon: () => h(ExclamationCircleOutlined),
    closable: true,
    maskClosable: false,
    class: 'warn-modal-class',
    wrapClassName: 'warn-modal-class',
    getContainer: () => document.getElementById('warnModalBox') ?? document.body,
  })
}
