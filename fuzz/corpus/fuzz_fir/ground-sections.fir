FIRE SETTINGS
Description = "scorch, lightning and terrain sections with their edge values"
ScorchedEarth = "s"
Radius = 2
EndRadius = -1
EndRadiusMAX = 7
Color = 1; 2; 3
EndColor = 1; 2; 3
Moving = 1
FlipTexture = 0
Lightning = "l"
Targets = 0
TextureFrames = 0
Deviation = 120
SplitDeviation = -30
InitialTextureFrame = -4
SourceEffect = "Test\Self.fir"
TargetEffect = "..\..\x.fir"
Terramorph = "t"
Heightmap = "before-action.tga"
BlurRadius = 40
Action
Heightmap = "Crater.tga"
Colormap = "..\CraterColor.tga"
Wait = 5
XYScaleMAX = -2
Shift = 1; 2
Action
Wait = 2
Action
