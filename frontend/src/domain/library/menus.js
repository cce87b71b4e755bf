// @ts-check
// The right-click menus of the library page, as items of the context-menu component. Each
// builder takes the actions to run, so the page decides what a click does.
import { canUninstall } from './items.js'

/**
 * @typedef {import('@imengyu/vue3-context-menu').MenuItem} MenuItem
 * @typedef {(key: string) => string} Translate
 */

// Menu of a category tab.
/**
 * @param {Translate} t
 * @param {{ rename: () => void, remove: () => void, addFile: () => void, addFolder: () => void }} actions
 * @returns {MenuItem[]}
 */
export function tabMenuItems(t, actions) {
  return [
    { label: t('libraryTabsMenuRename'), onClick: actions.rename },
    { label: t('libraryTabsMenuDelete'), onClick: actions.remove },
    {
      label: t('libraryMenuLocalAddResource'),
      children: [
        { label: t('libraryMenuLocalAddFile'), onClick: actions.addFile },
        { label: t('libraryMenuLocalAddFolder'), onClick: actions.addFolder },
      ],
    },
  ]
}

// Menu of a card. Targets are the other categories, in tab order.
/**
 * @param {Translate} t
 * @param {import('../../db/schema.js').LibraryRow} item
 * @param {import('../../db/schema.js').CategoryRow[]} categories
 * @param {string} categoryKey
 * @param {{ openAsAdmin: () => void, openDirectory: () => void, uninstall: () => void, remove: () => void,
 *   properties: () => void, moveTo: (key: string) => void }} actions
 * @returns {MenuItem[]}
 */
export function cardMenuItems(t, item, categories, categoryKey, actions) {
  const targets = categories.filter((c) => c.key !== categoryKey)
  const startable = Number(item.status) > 2
  return [
    { label: t('libraryMenuOpenAsAdmin'), hidden: !startable, onClick: actions.openAsAdmin },
    { label: t('libraryMenuOpenDirectory'), hidden: !startable, onClick: actions.openDirectory },
    { label: t('libraryMenuUninstall'), hidden: !canUninstall(item), onClick: actions.uninstall },
    { label: t('libraryMenuRemoveFromLibrary'), onClick: actions.remove },
    { label: t('libraryMenuAttribute'), divided: targets.length > 0 ? 'up' : false, onClick: actions.properties },
    {
      label: t('libraryMenuMoveTo'),
      hidden: targets.length === 0,
      children: targets.map((c) => ({ label: c.title, onClick: () => actions.moveTo(c.key) })),
    },
  ]
}
