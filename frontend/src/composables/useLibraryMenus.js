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

// selectedKey: the shown category's key (a ref); alive: the page's useAlive(); show(key) loads a
// category; reload() loads the shown one again; confirm: useConfirmations' confirm; nameDialog: a
// ref to the CategoryNameDialog; showProperties(item) opens the properties dialog.
export function useLibraryMenus({ selectedKey, alive, show, reload, confirm, nameDialog, showProperties }) {
  const store = useConfigStore()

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

  function askDeleteCategory(key) {
    if (!canDeleteCategory()) {
      notifyWarning('libraryTabsMenuDeleteCheck')
      return
    }
    ask('libraryTabsMenuDeleteTitle', 'libraryTabsMenuDeleteContent', 'libraryTabsMenuDeleteOk', 'libraryTabsMenuDeleteCancel', () => deleteCategory(key))
  }

  function openRename(key) {
    const category = store.getLibrary.find((c) => c.key === key)
    if (category) nameDialog.value?.openRename(key, category.title)
  }

  async function addLocal(key, kind) {
    let chosen = await openDialog(kind === 'folder' ? { multiple: false, directory: true } : { multiple: false })
    if (Array.isArray(chosen)) chosen = chosen[0]
    if (typeof chosen !== 'string' || chosen === '') return
    await addLocalItem(key, chosen, kind)
    if (alive.value && key === selectedKey.value) await show(key)
  }

  function openMenu(e, items) {
    ContextMenu.showContextMenu({ x: e.x, y: e.y, theme: store.getSettings.theme, items })
  }

  // A right click on a tab's button; anywhere else on the tab bar opens nothing.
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

  function onCardContextMenu(e, item) {
    const key = e.currentTarget.closest('.library-pane')?.dataset.category ?? selectedKey.value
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
