// @ts-check
// Random keys: a category key is also its table's name, so it is drawn from letters only and
// storeDb accepts exactly this form (besides "default").
import { customAlphabet } from 'nanoid'
import { CATEGORY_KEY_ALPHABET, CATEGORY_KEY_LENGTH } from './schema.js'

export const newCategoryKey = customAlphabet(CATEGORY_KEY_ALPHABET, CATEGORY_KEY_LENGTH)

// Id of a local file or folder in the library: "local." and 15 letters.
const localSuffix = customAlphabet(CATEGORY_KEY_ALPHABET, 15)
export function newLocalItemId() {
  return 'local.' + localSuffix()
}
