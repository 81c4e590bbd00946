// The names KELDOR's input and output have in the folder it runs over,
// which its messages name: the page puts the user's names in their place.
export const kRepairInput = "INPUT.WP";
export const kRepairOutput = "FIXED.WP";
