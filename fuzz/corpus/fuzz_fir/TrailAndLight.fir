FIRE SETTINGS
AirTrail = "t"
Width = 0.3
TextureLength = 0
SegmentAngle = 5
CullAngleMin = 10
CullAngleMax = 20
TextureFrames = 0
InitialTextureFrame = -1
Light = "l"
LensFlarePosition = 3
Color = 255; 128; 0
ColorMAX = 255; 255; 255
BlinkingPeriod = 0
RangeMAX = -5
LensFlare
LensFlareSize = 0.2
LensFlareTexture = "Halo\LensFlare.tga"
