# Placeholder until the resource compiler lands with the platform layer.
