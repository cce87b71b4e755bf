import { createRouter, createWebHashHistory } from 'vue-router'

export const routes = [{ path: '/', name: 'Main', component: () => import('../components/Main.vue') }]

export function createAppRouter(history = createWebHashHistory()) {
  return createRouter({ history, routes })
}

export const router = createAppRouter()
