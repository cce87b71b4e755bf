// @ts-check
// The program's commands as the front end calls them, in one place: the pages, stores and modules
// import the wrappers from here, never from the three group modules (the lint holds it).
import * as common from './common.js'
import * as download from './download.js'
import * as setting from './setting.js'

export * from './common.js'
export * from './download.js'
export * from './setting.js'

export const commandService = Object.freeze({ ...common, ...download, ...setting })

export default commandService
