// @ts-check
// The right-click menus of the library page: a category tab's (rename, delete, add a local file
// or folder) and a card's (open, uninstall, remove, properties, move to another category).
import { useConfigStore } from '../store/config.js'
import { t } from '../i18n/index.js'
import { open as openDialog } from '../bridge/dialog.js'
import { logFailure } from '../failures.js'
import { canDeleteCategory, deleteCategory } from '../domain/library/categories.js'
import { addLocalItem, moveLibraryItem, openAsAdmin, openItemDirectory, removeItem, uninstallItem } from '../domain/library/items.js'
import { cardMenuItems, tabMenuItems } from '../domain/library/menus.js'
import { notifyWarning } from '../domain/library/notify.js'
import ContextMenu from '@imengyu/vue3-context-menu'

/**
 * @typedef {import('../db/schema.js').LibraryRow} LibraryRow
 * @typedef {{
 *   selectedKey: import('vue').Ref<string>, alive: { value: boolean }, show: (key: string) => Promise<unknown>,
 *   reload: () => unknown, confirm: (confirmation: import('./useConfirmations.js').Confirmation) => void,
 *   nameDialog: import('vue').Ref<{ openRename: (key: string, title: string) => void } | null | undefined>,
 *   showProperties: (item: LibraryRow) => void
 * }} LibraryMenusOptions
 */

// selectedKey: the shown category's key (a ref); alive: the page's useAlive(); show(key) loads a
// category; reload() loads the shown one again; confirm: useConfirmations' confirm; nameDialog: a
// ref to the CategoryNameDialog; showProperties(item) opens the properties dialog.
/** @param {LibraryMenusOptions} options */
export function useLibraryMenus({ selectedKey, alive, show, reload, confirm, nameDialog, showProperties }) {
  const store = useConfigStore()

  /**
   * @param {string} titleKey
   * @param {string} contentKey
   * @param {string} okKey
   * @param {string} cancelKey
   * @param {() => Promise<unknown>} action
   */
  function ask(titleKey, contentKey, okKey, cancelKey, action) {
    confirm({
      title: t(titleKey),
      content: t(contentKey),
      okText: t(okKey),
      cancelText: t(cancelKey),
      // The OK button is busy while the action runs; a failed action keeps the dialog open.
      onOk: () =>
        action().catch((e) => {
          logFailure(e)
          throw e
        }),
    })
  }

  /** @param {string} key */
  function askDeleteCategory(key) {
    if (!canDeleteCategory()) {
      notifyWarning('libraryTabsMenuDeleteCheck')
      return
    }
    ask('libraryTabsMenuDeleteTitle', 'libraryTabsMenuDeleteContent', 'libraryTabsMenuDeleteOk', 'libraryTabsMenuDeleteCancel', () => deleteCategory(key))
  }

  /** @param {string} key */
  function openRename(key) {
    const category = store.getLibrary.find((c) => c.key === key)
    if (category) nameDialog.value?.openRename(key, category.title)
  }

  /**
   * @param {string} key
   * @param {'file' | 'folder'} kind
   */
  async function addLocal(key, kind) {
    let chosen = await openDialog(kind === 'folder' ? { multiple: false, directory: true } : { multiple: false })
    if (Array.isArray(chosen)) chosen = chosen[0]
    if (typeof chosen !== 'string' || chosen === '') return
    await addLocalItem(key, chosen, kind)
    if (alive.value && key === selectedKey.value) await show(key)
  }

  /**
   * @param {MouseEvent} e
   * @param {import('@imengyu/vue3-context-menu').MenuItem[]} items
   */
  function openMenu(e, items) {
    ContextMenu.showContextMenu({ x: e.x, y: e.y, theme: store.getSettings.theme, items })
  }

  // A right click on a tab's button; anywhere else on the tab bar opens nothing.
  /** @param {MouseEvent} e */
  function onTabsContextMenu(e) {
    const button = e.target instanceof Element ? e.target.closest('.ant-tabs-nav .ant-tabs-tab-btn') : null
    const id = button?.id ?? ''
    const at = id.indexOf('-tab-')
    if (at < 0) return
    e.preventDefault()
    const key = id.slice(at + '-tab-'.length)
    openMenu(
      e,
      tabMenuItems(t, {
        rename: () => openRename(key),
        remove: () => askDeleteCategory(key),
        addFile: () => addLocal(key, 'file').catch(logFailure),
        addFolder: () => addLocal(key, 'folder').catch(logFailure),
      })
    )
  }

  /**
   * @param {MouseEvent} e
   * @param {LibraryRow} item
   */
  function onCardContextMenu(e, item) {
    const card = /** @type {HTMLElement} */ (e.currentTarget)
    const key = /** @type {HTMLElement | null} */ (card.closest('.library-pane'))?.dataset.category ?? selectedKey.value
    openMenu(
      e,
      cardMenuItems(t, item, store.getLibrary, key, {
        openAsAdmin: () => openAsAdmin(item).catch(logFailure),
        openDirectory: () => openItemDirectory(item).catch(logFailure),
        uninstall: () =>
          ask('libraryResourceUninstallTitle', 'libraryResourceUninstallContent', 'libraryResourceUninstallOk', 'libraryResourceUninstallCancel', () =>
            uninstallItem(item)
          ),
        remove: () =>
          ask('libraryResourceDeleteTitle', 'libraryResourceDeleteContent', 'libraryResourceDeleteOk', 'libraryResourceDeleteCancel', () =>
            removeItem(key, item)
          ),
        properties: () => showProperties(item),
        moveTo: (target) =>
          moveLibraryItem(key, target, item.id).catch((err) => {
            logFailure(err)
            if (alive.value) reload()
          }),
      })
    )
  }

  return { onTabsContextMenu, onCardContextMenu }
}
