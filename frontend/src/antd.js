import * as widgets from './antdWidgets.js'

export function installWidgets(app) {
  for (const widget of Object.values(widgets)) app.use(widget)
}
