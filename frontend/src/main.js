// @ts-check
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import ContextMenu from '@imengyu/vue3-context-menu'
// The widgets' own styles come first, where the library would have put the ones it builds in the
// page, so the reset and our sheets keep overriding them as before.
import 'virtual:widget-styles.css'
import 'ant-design-vue/dist/reset.css'
import '@imengyu/vue3-context-menu/lib/vue3-context-menu.css'
import './styles/global.css'
import App from './App.vue'
import { installWidgets } from './antd.js'
import { rootPalette } from './theme/rootPalette.js'
import { router } from './router/index.js'
import { i18n } from './i18n/index.js'
import { debug } from './bridge/log.js'

const app = createApp(App)
app.use(createPinia())
app.use(rootPalette)
app.use(router)
installWidgets(app)
app.use(i18n)
app.use(ContextMenu)
app.config.globalProperties.$contextmenu = ContextMenu.showContextMenu
app.mount('#app')

// The web view's developer tools are enabled; keep the keyboard from opening them.
window.addEventListener('keydown', (e) => {
  if (e.key === 'F12' || (e.ctrlKey && e.shiftKey && e.key.toLowerCase() === 'i')) e.preventDefault()
})
// The page opens its own context menus on its elements; the web view's menu never shows.
window.addEventListener('contextmenu', (e) => e.preventDefault())
// A file dropped on the window is neither opened nor navigated to.
window.addEventListener('dragover', (e) => e.preventDefault())
window.addEventListener('drop', (e) => e.preventDefault())

debug('Vue 3 应用已挂载到 #app 元素上').catch(() => {})
