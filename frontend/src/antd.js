// The widgets the pages use, registered one by one so the build carries only these (registering
// the whole library doubles the entry chunk and the time to the first render). A page that starts
// using another widget adds it here; tests/antd.test.js fails until it does.
import {
  Avatar,
  Button,
  Card,
  Checkbox,
  Collapse,
  Descriptions,
  Dropdown,
  Empty,
  Input,
  Layout,
  Menu,
  Modal,
  Popover,
  Progress,
  Radio,
  Select,
  Space,
  Spin,
  Table,
  Tabs,
  Tooltip,
} from 'ant-design-vue'

export const widgets = [
  Avatar,
  Button,
  Card,
  Checkbox,
  Collapse,
  Descriptions,
  Dropdown,
  Empty,
  Input,
  Layout,
  Menu,
  Modal,
  Popover,
  Progress,
  Radio,
  Select,
  Space,
  Spin,
  Table,
  Tabs,
  Tooltip,
]

export function installWidgets(app) {
  for (const widget of widgets) app.use(widget)
}
