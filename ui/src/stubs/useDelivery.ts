// Placeholder of the delivery store until the tasks subsystem lands.
export type DeliveryStore = Record<string, never>;

const STORE: DeliveryStore = {};

export function useDelivery(): DeliveryStore {
  return STORE;
}
