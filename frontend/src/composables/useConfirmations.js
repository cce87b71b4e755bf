// @ts-check
// The pages' confirmation dialogs: a danger OK button, a warning icon, closable by the mask, drawn
// inside the page's own box so that the page's palette reaches them. The ones still open are
// kept, so leaving the page can close them.
import { h } from 'vue'
import { Modal } from 'ant-design-vue'
import { ExclamationCircleOutlined } from '@ant-design/icons-vue'

/**
 * @typedef {{ title: string, content: string, okText: string, cancelText: string, onOk: () => Promise<unknown> }} Confirmation
 */

// container: a ref to the page's box for the dialogs.
/** @param {import('vue').Ref<HTMLElement>} container */
export function useConfirmations(container) {
  /** @type {Set<{ destroy: () => void }>} */
  const open = new Set()

  // onOk as the widget takes it: a promise keeps the OK button busy, a rejection keeps the dialog open.
  /** @param {Confirmation} confirmation */
  function confirm({ title, content, okText, cancelText, onOk }) {
    const dialog = Modal.confirm({
      title,
      content,
      okText,
      cancelText,
      okType: 'danger',
      icon: h(ExclamationCircleOutlined),
      closable: true,
      maskClosable: true,
      class: 'delete-modal-class',
      getContainer: () => container.value,
      onOk,
      afterClose: () => open.delete(dialog),
    })
    open.add(dialog)
  }

  function closeAll() {
    for (const dialog of open) dialog.destroy()
    open.clear()
  }

  return { confirm, closeAll }
}
